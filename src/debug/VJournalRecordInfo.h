// The details of journal records chosen in the journal viewer: a summary tab with
// all of them and a tab per record over a coloured, searchable pane. Tabs whose
// text matches the search carry a mark; a find cycles through the current tab's
// matches, then moves on to the next marked tab.
#pragma once

#include "core/logs/record.h"
#include "core/logs/record_id_list.h"
#include "debug/textformat.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QTextEdit;
class VSearch;

namespace logs::highlighters {
class record_info;
}

namespace debug {

class VJournalRecordInfoTabBar;

class VJournalRecordInfo : public QDialog
{
    Q_OBJECT

public:
    // Largest document whose matches are highlighted, in characters.
    static constexpr int highlight_limit = 1000000;

    explicit VJournalRecordInfo(QWidget* parent = nullptr);
    ~VJournalRecordInfo() override;

    // Loads the records the journal still holds and runs the dialog modally.
    int show_records(logs::record_id_list ids);
    // Loads the records and rebuilds the tabs, without running the dialog.
    void load_records(const logs::record_id_list& ids);

    const QList<logs::record>& shown_records() const { return records; }
    const QSet<int>& marked_tabs() const { return marked; }

private:
    void setup_ui();
    void rebuild_tabs();
    void show_tab(int index);
    void update_marks(const QString& text);
    void highlight_matches(const QString& text);
    void build_texts();
    void find_next(const QString& text);
    // Text of the records drawn into a scratch document.
    QString plain_text(const QList<logs::record>& shown) const;

    logs::textformat textformat;
    logs::highlighters::record_info* info_highlighter = nullptr;
    VJournalRecordInfoTabBar* tab_bar = nullptr;
    QList<logs::record> records;
    QStringList texts;
    QSet<int> marked;
    QTextCharFormat search_format;

    VSearch* search = nullptr;
    QTextEdit* info = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

} // namespace debug
