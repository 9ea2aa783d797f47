// The settings window. For now a plain dialog that the alarm monitor's settings
// button opens on a page; the pages themselves come later.
#pragma once

#include <QtCore/QList>
#include <QtCore/QVariant>
#include <QtWidgets/QDialog>

class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    // Runs the window modally on the page with its data, its navigation limited
    // to the listed pages (every page for an empty list); the dialog's result.
    int open_page(int page, const QVariant& data, const QList<int>& pages);

    int current_page() const { return page; }
    QVariant page_data() const { return data; }
    QList<int> allowed_pages() const { return pages; }

private:
    int page = 0;
    QVariant data;
    QList<int> pages;
};
