// The monitoring section: the camera screens paged by camera group. For now the
// page itself; its grid, paging and sorting come with the camera screens.
#pragma once

#include <QtWidgets/QWidget>

class VScreens : public QWidget
{
    Q_OBJECT

public:
    explicit VScreens(QWidget* parent = nullptr);

    // Reapplies the saved grid size and sorting and rebuilds the pages.
    void restoreSettings();
    // How many times the saved settings were reapplied.
    int restored_count() const { return restored; }

private:
    int restored = 0;
};
