// The slower licence-plate module: the plate module under its own key.
#pragma once

#include "player/plate_recognizer.h"

class PlateRecognizerSlow : public PlateRecognizer
{
    Q_OBJECT

public:
    Module type() const override { return PlateDetectionSlow; }
};
