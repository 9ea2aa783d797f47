// The style editor of the engineering menu: named style sheets and registered
// windows of the styling registry, loaded into an editor, changed and applied,
// with a side panel that shows a window's widget tree.
#pragma once

#include "styling/facility.h"

#include <QtCore/QUrl>
#include <QtWidgets/QMainWindow>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;

namespace debug {

class VStyleEditor : public QMainWindow
{
    Q_OBJECT

public:
    // Creates the single window on first use and shows it.
    static void show_instance();

    // registry: the styling registry worked on (null: the program's).
    explicit VStyleEditor(styling::facility* registry = nullptr);

    // The side panel's link that runs the action ("refresh", "modality") for the
    // target identifier.
    static QUrl link(const QString& action, const QString& identifier);

public slots:
    void on_type_currentIndexChanged(int index);
    void on_list_currentIndexChanged(int index);
    void on_load_btn_clicked();
    void on_save_btn_clicked();
    void on_sidelog_btn_toggled(bool checked);
    void on_sidelog_anchorClicked(const QUrl& link);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    void fill_list(bool targets);
    void show_analysis(const QString& identifier);
    static void format_tree(const QList<styling::facility::analyze_record>& records, QStringList& lines, int depth);

    styling::facility* registry = nullptr;
    QComboBox* type = nullptr;
    QComboBox* list = nullptr;
    QCheckBox* applied = nullptr;
    QPushButton* load_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* sidelog_btn = nullptr;
    QSplitter* splitter = nullptr;
    QPlainTextEdit* editor = nullptr;
    QTextBrowser* sidelog = nullptr;
};

} // namespace debug
