// The journal viewer's text area: journal records drawn in colour, each text block
// tagged with its record's id (live) or a running line number, the numbers painted
// in a gutter, and a context menu to copy or to ask for the records' details.
#pragma once

#include "core/logs/record.h"
#include "core/logs/record_id_list.h"
#include "debug/textformat.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtGui/QTextBlockUserData>
#include <QtWidgets/QPlainTextEdit>

class QAction;
class QMenu;

namespace debug {

class VJournalTextLinesWidget;

class VJournalTextWidget : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The record (or line number) a block belongs to.
    class line_tag : public QTextBlockUserData
    {
    public:
        explicit line_tag(quint64 value)
            : value(value)
        {
        }
        const quint64 value;
    };

    // What a menu action does (first member) and the ids it carries.
    using action_data = QPair<int, QList<qulonglong>>;
    enum action_kind : int {
        copy_kind = 0,
        info_kind = 1,
    };

    // Blocks the document keeps, the empty last one included; the oldest go first,
    // dropped by the view itself after each change (see drop_oldest_blocks).
    static constexpr int max_blocks = 200000;

    explicit VJournalTextWidget(QWidget* parent = nullptr);
    ~VJournalTextWidget() override;

    // Draws the record after the last one; scrolls to the end when autoscroll is on.
    void append_record(const logs::record& r);
    // Draws the records after the last one in one edit; never scrolls.
    void append_records(const QList<logs::record>& records);
    // Draws the record again in place of its blocks; nothing when it is not shown.
    void replace_record(const logs::record& r);
    // One untagged line saying how many records were left out here. Counts left
    // out with nothing appended since the last such line are added to it.
    void append_skipped(qint64 count);
    // Not live: the line numbers go on as if that many blocks had been drawn.
    void skip_line_numbers(qint64 blocks);
    // Empties the view; line numbers start again at 1.
    void clear_records();
    // Live: tags are record ids. Empties the view.
    // Stores the mode and empties the view; with `empty` false the text stays,
    // for the caller to remove (remove_first_blocks, then clear_records).
    void set_live(bool live, bool empty = true);
    // Removes up to `count` blocks from the top of the view, keeping the last
    // (empty) block; true once only that one is left. A full view is emptied in
    // turns this way, since emptying it at once holds the GUI thread too long.
    bool remove_first_blocks(int count);
    bool is_live() const { return live; }
    void set_autoscroll(bool on);
    bool is_autoscroll() const { return autoscroll; }
    void scroll_to_bottom();

    // Changes made between these two are laid out once, at the end, and scroll to
    // the end at most once then. They nest.
    void begin_changes();
    void end_changes();

    // The value of the block's tag; 0 for an untagged or invalid block.
    static quint64 tag_value(const QTextBlock& block);
    // The gutter's width: the advance of "0" times the digits of the largest tag
    // handed out since the last clear (two more when not live), plus 16.
    int lines_width() const;

    QMenu* context_menu() const { return menu; }
    QAction* info_action_item() const { return info_action; }
    QAction* copy_action_item() const { return copy_action; }

signals:
    void info_request(logs::record_id_list ids);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void menu_action_triggered(QAction* action);

private:
    friend class VJournalTextLinesWidget;

    void paint_lines(QPaintEvent* event);
    void update_margins();
    void update_lines(const QRect& rect, int dy);
    // Sets the information entry for a click at `pos` (viewport coordinates).
    void prepare_menu(const QPoint& pos);
    QTextBlockUserData* make_tag(qint64 id);
    void draw_at_end(const logs::record& r, QTextCursor& cursor);
    void scroll_if_due();
    // After a change, outside any group of changes (whose end calls it): removes the
    // oldest blocks beyond max_blocks in an edit of its own (inside the
    // drawing's edit the change would span the whole document, and the highlighter
    // would go over every block), selected by position. The document's own
    // maximumBlockCount is not used: it walks the dropped blocks with a cursor that
    // lays out each of them first, which made most of a full view's drawing cost.
    void drop_oldest_blocks();
    void reset();

    logs::textformat textformat;
    logs::textformat::tag_maker tag_maker;
    QMenu* menu;
    QAction* copy_action;
    QAction* info_action;
    VJournalTextLinesWidget* lines;
    qint64 line_counter = 0;
    bool live = false;
    bool autoscroll = true;
    // Largest tag value handed out since the last clear; tags only grow.
    quint64 largest_tag = 0;
    // Records left out, shown on the last line, while nothing was appended after it.
    qint64 skipped_on_last_line = 0;
    int changes = 0;
    bool scroll_due = false;
};

} // namespace debug
