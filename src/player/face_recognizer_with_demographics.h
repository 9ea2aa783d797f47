// The face-recognition module with gender and age: the faces module under its own key.
#pragma once

#include "player/face_recognizer.h"

class FaceRecognizerWithDemographics : public FaceRecognizer
{
    Q_OBJECT

public:
    Module type() const override { return FaceRecognitionWithDemographics; }
};
