// A page switcher: arrows, a row of numbered page buttons with "…" gaps and a
// page-size area. The owner gives the item count and the page size; the widget
// announces the page to show (0-based) with page_requested.
#pragma once

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include <cstddef>
#include <cstdint>

class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;

class VPagination : public QWidget
{
    Q_OBJECT

public:
    // Places in the button row: page 1, a gap or page 2, six pages, a gap or the
    // last but one, the last.
    static constexpr int row_columns = 10;

    explicit VPagination(QWidget* parent = nullptr);

    void set_total_count(size_t count);
    void set_page_size(size_t size);
    // Moves to the page when it exists; otherwise nothing.
    void set_page(uint page);
    uint current_page() const { return current; }
    size_t page_count() const { return pages; }
    // Shows or hides the page-size area.
    void set_controls_visible(bool visible);

signals:
    // Emitted on every move, also when the page did not change.
    void page_requested(uint page);
    void pagination_changed(size_t size);

private slots:
    void on_left_btn_clicked();
    void on_right_btn_clicked();
    void page_btn_clicked();
    void on_page_size_valueChanged(int val);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update_page_count();
    void update_checks();
    void rebuild_buttons();
    // With no pages the row is emptied: the page buttons and gaps go, the first
    // button hides.
    void clear_buttons();
    void move_to(uint page);
    QPushButton* make_page_button(size_t number, int column);
    QPushButton* make_gap(int column);

    size_t total = 0;
    std::uint32_t current = 0;
    size_t size = 0;
    size_t pages = 0;
    QPushButton* left_gap = nullptr;
    QPushButton* right_gap = nullptr;
    QPushButton* first_button = nullptr;
    QList<QPushButton*> page_buttons;

    QPushButton* left_btn;
    QGridLayout* page_btn_layout;
    QPushButton* right_btn;
    QLabel* label;
    QSpinBox* page_size;
    QLabel* total_label;
};
