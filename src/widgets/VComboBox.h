// A combo box whose separators are thin lines (delegates::combo_box).
#pragma once

#include <QtWidgets/QComboBox>

class VComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VComboBox(QWidget* parent = nullptr);
    // "has_side_btn": a button sits at the box's right side.
    void setHasSideBtn(bool has);
};
