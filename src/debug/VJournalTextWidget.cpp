#include "debug/VJournalTextWidget.h"

#include "debug/VJournalTextLinesWidget.h"

#include <QtCore/QSet>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

namespace debug {

namespace {

const QColor gutter_background(QStringLiteral("#4a4c4d"));
const QColor gutter_tree(QStringLiteral("#6a6c6d"));
const QColor gutter_mark(QStringLiteral("#c0c0c0"));

// Drawn before every line number in not-live mode.
QString line_mark()
{
    return QStringLiteral("с");
}

int digits(quint64 value)
{
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

} // namespace

VJournalTextWidget::VJournalTextWidget(QWidget* parent)
    : QPlainTextEdit(parent)
    , tag_maker([this](qint64 id) { return make_tag(id); })
    , menu(new QMenu(this))
    , copy_action(new QAction(QStringLiteral("Копировать"), this))
    , info_action(new QAction(QStringLiteral("Информация"), this))
    , lines(new VJournalTextLinesWidget(this))
{
    qRegisterMetaType<action_data>();
    qRegisterMetaType<logs::record_id_list>("logs::record_id_list");

    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    // A view of the journal, not an editor: no undo history to grow with it.
    document()->setUndoRedoEnabled(false);

    copy_action->setData(QVariant::fromValue(action_data(copy_kind, {})));
    info_action->setData(QVariant::fromValue(action_data(info_kind, {})));
    menu->addAction(info_action);
    menu->addSeparator();
    menu->addAction(copy_action);

    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { update_margins(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &VJournalTextWidget::update_lines);
    connect(menu, &QMenu::triggered, this, &VJournalTextWidget::menu_action_triggered);
    update_margins();
}

VJournalTextWidget::~VJournalTextWidget() = default;

quint64 VJournalTextWidget::tag_value(const QTextBlock& block)
{
    if (!block.isValid())
        return 0;
    const auto* tag = static_cast<const line_tag*>(block.userData());
    return tag ? tag->value : 0;
}

QTextBlockUserData* VJournalTextWidget::make_tag(qint64 id)
{
    const quint64 value = live ? static_cast<quint64>(id) : static_cast<quint64>(++line_counter);
    if (value > largest_tag)
        largest_tag = value;
    return new line_tag(value);
}

void VJournalTextWidget::draw_at_end(const logs::record& r, QTextCursor& cursor)
{
    textformat.render_record(cursor, r, tag_maker);
    cursor.insertBlock();
}

void VJournalTextWidget::append_record(const logs::record& r)
{
    QTextCursor cursor(document()->lastBlock());
    cursor.beginEditBlock();
    draw_at_end(r, cursor);
    cursor.endEditBlock();
    skipped_on_last_line = 0;
    drop_oldest_blocks();
    update_margins();
    if (autoscroll)
        scroll_if_due();
}

void VJournalTextWidget::append_records(const QList<logs::record>& records)
{
    if (records.isEmpty())
        return;
    QTextCursor cursor(document()->lastBlock());
    cursor.beginEditBlock();
    for (const logs::record& r : records)
        draw_at_end(r, cursor);
    cursor.endEditBlock();
    skipped_on_last_line = 0;
    drop_oldest_blocks();
    update_margins();
}

void VJournalTextWidget::replace_record(const logs::record& r)
{
    const quint64 wanted = static_cast<quint64>(r.id);
    QTextDocument* doc = document();

    // Tags grow down the view: a record older than the first one shown is gone
    // (dropped at the top), and the walk below need not go all the way up.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        const quint64 value = tag_value(b);
        if (value == 0)
            continue;
        if (value > wanted)
            return;
        break;
    }

    QTextBlock found;
    for (QTextBlock b = doc->lastBlock(); b.isValid(); b = b.previous()) {
        const quint64 value = tag_value(b);
        if (value == wanted) {
            found = b;
            continue;
        }
        if (found.isValid() || (value != 0 && value < wanted))
            break;
    }
    if (!found.isValid())
        return;

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // The record's later blocks go with their separators; its first block stays,
    // emptied, and takes the new drawing, so that the blocks around it keep theirs.
    for (QTextBlock b = found.next(); b.isValid();) {
        const QTextBlock next = b.next();
        if (tag_value(b) == wanted) {
            cursor.setPosition(b.position());
            cursor.setPosition(next.isValid() ? next.position() : b.position() + b.length() - 1,
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        b = next;
    }
    cursor.setPosition(found.position());
    cursor.setPosition(found.position() + found.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    textformat.render_record(cursor, r, tag_maker);
    cursor.endEditBlock();
    drop_oldest_blocks();
    update_margins();
    if (autoscroll)
        scroll_if_due();
}

void VJournalTextWidget::append_skipped(qint64 count)
{
    if (count <= 0)
        return;
    QTextCursor cursor(document()->lastBlock());
    cursor.beginEditBlock();
    if (skipped_on_last_line > 0) {
        // The note is the block before the empty last one.
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        count += skipped_on_last_line;
        cursor.insertText(QStringLiteral("Пропущено записей: %L1").arg(count), textformat.decoration);
    } else {
        cursor.insertText(QStringLiteral("Пропущено записей: %L1").arg(count), textformat.decoration);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    skipped_on_last_line = count;
    drop_oldest_blocks();
    if (autoscroll)
        scroll_if_due();
}

void VJournalTextWidget::reset()
{
    line_counter = 0;
    largest_tag = 0;
    skipped_on_last_line = 0;
    document()->clear();
    update_margins();
}

void VJournalTextWidget::skip_line_numbers(qint64 blocks)
{
    if (!live && blocks > 0)
        line_counter += blocks;
}

void VJournalTextWidget::clear_records()
{
    reset();
}

void VJournalTextWidget::set_live(bool value, bool empty)
{
    live = value;
    if (empty)
        reset();
}

bool VJournalTextWidget::remove_first_blocks(int count)
{
    QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    if (blocks <= 1)
        return true;
    const int n = qMin(count, blocks - 1);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(doc->findBlockByNumber(n).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return doc->blockCount() <= 1;
}

void VJournalTextWidget::set_autoscroll(bool on)
{
    autoscroll = on;
    if (on)
        scroll_to_bottom();
}

void VJournalTextWidget::scroll_to_bottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void VJournalTextWidget::scroll_if_due()
{
    if (changes > 0)
        scroll_due = true;
    else
        scroll_to_bottom();
}

void VJournalTextWidget::begin_changes()
{
    if (changes++ == 0)
        QTextCursor(document()).beginEditBlock();
}

void VJournalTextWidget::end_changes()
{
    if (changes == 0 || --changes > 0)
        return;
    QTextCursor(document()).endEditBlock();
    drop_oldest_blocks();
    update_margins();
    if (scroll_due && autoscroll)
        scroll_to_bottom();
    scroll_due = false;
}

void VJournalTextWidget::drop_oldest_blocks()
{
    // Inside a group of changes, its end drops them.
    if (changes > 0)
        return;
    QTextDocument* doc = document();
    const int excess = doc->blockCount() - max_blocks;
    if (excess <= 0)
        return;
    const int end = doc->findBlockByNumber(excess).position();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The new first block keeps its own block format, as it would under the
    // document's limit.
    const QTextCharFormat first = cursor.blockCharFormat();
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(first);
    cursor.endEditBlock();
}

int VJournalTextWidget::lines_width() const
{
    const QFontMetrics metrics = fontMetrics();
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    const int count = digits(largest_tag) + (live ? 0 : 2);
    // The number is painted with the locale's group separators, and "с" may come
    // from another font: the text as painted, with a digit's gap after "с".
    int painted = metrics.horizontalAdvance(QStringLiteral("%L1").arg(largest_tag));
    if (!live)
        painted += metrics.horizontalAdvance(line_mark()) + zero;
    return qMax(zero * count, painted) + 16;
}

void VJournalTextWidget::update_margins()
{
    const int width = lines_width();
    if (viewportMargins().left() != width)
        setViewportMargins(width, 0, 0, 0);
    const QRect contents = contentsRect();
    const QRect gutter(contents.left(), contents.top(), width, contents.height());
    if (lines->geometry() != gutter)
        lines->setGeometry(gutter);
}

void VJournalTextWidget::update_lines(const QRect& rect, int dy)
{
    if (dy != 0)
        lines->scroll(0, dy);
    else
        lines->update(0, rect.y(), lines_width(), rect.height());
    if (rect.contains(viewport()->rect()))
        update_margins();
}

void VJournalTextWidget::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    lines->setGeometry(QRect(contents.left(), contents.top(), lines_width(), contents.height()));
}

void VJournalTextWidget::paint_lines(QPaintEvent* event)
{
    QPainter painter(lines);
    painter.fillRect(event->rect(), gutter_background);
    painter.setFont(font());
    const int width = lines_width();
    const int line_height = fontMetrics().height();

    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    quint64 previous = 0;
    while (block.isValid() && top <= event->rect().bottom()) {
        const quint64 value = tag_value(block);
        if (block.isVisible() && bottom >= event->rect().top() && block.userData()) {
            if (value == previous) {
                painter.setPen(gutter_tree);
                const int x = width - 12;
                const QTextBlock next = block.next();
                const bool last = !next.isValid() || (next.isVisible() && tag_value(next) != value);
                if (last) {
                    painter.drawLine(x, top, x, top + line_height / 2);
                    painter.drawLine(x, top + line_height / 2, width - 8, top + line_height / 2);
                } else {
                    painter.drawLine(x, top, x, top + line_height);
                }
            } else {
                const QRect area(0, top, width - 8, line_height);
                if (!live) {
                    painter.setPen(gutter_mark);
                    painter.drawText(area, Qt::AlignLeft, line_mark());
                }
                painter.setPen(Qt::white);
                painter.drawText(area, Qt::AlignRight, QStringLiteral("%L1").arg(value));
            }
            previous = value;
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

void VJournalTextWidget::prepare_menu(const QPoint& pos)
{
    logs::record_id_list ids;
    const QTextCursor selection = textCursor();
    if (!selection.hasSelection()) {
        const QTextBlock block = cursorForPosition(pos).block();
        const bool tagged = block.userData() != nullptr;
        info_action->setEnabled(tagged);
        if (tagged) {
            ids << tag_value(block);
            info_action->setText(QStringLiteral("Информация о записи №%1").arg(ids.first()));
        } else {
            info_action->setText(QStringLiteral("Информация"));
        }
    } else {
        QSet<qulonglong> seen;
        const QTextBlock end = document()->findBlock(selection.selectionEnd());
        for (QTextBlock b = document()->findBlock(selection.selectionStart()); b.isValid(); b = b.next()) {
            const quint64 value = tag_value(b);
            if (value != 0 && !seen.contains(value)) {
                seen.insert(value);
                ids << value;
            }
            if (b == end)
                break;
        }
        info_action->setText(QStringLiteral("Информация о %1 записях").arg(ids.size()));
        info_action->setEnabled(!ids.isEmpty());
    }
    info_action->setData(QVariant::fromValue(action_data(info_kind, ids)));
    info_action->setVisible(live);
}

void VJournalTextWidget::contextMenuEvent(QContextMenuEvent* event)
{
    prepare_menu(event->pos());
    menu->popup(event->globalPos());
}

void VJournalTextWidget::menu_action_triggered(QAction* action)
{
    const action_data data = action->data().value<action_data>();
    switch (data.first) {
    case copy_kind:
        QApplication::clipboard()->setText(textCursor().selection().toPlainText());
        break;
    case info_kind:
        emit info_request(data.second);
        break;
    default:
        break;
    }
}

} // namespace debug
