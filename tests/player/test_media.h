// Clips for the player tests, made with the ffmpeg command once per build folder
// and kept there: H.264 1280×720 at 25 fps, groups of 50 pictures, no B-frames.
#pragma once

#include <QtCore/QString>

namespace testmedia {

enum class clip {
    h264_aac,       // MPEG-TS, 4 s, with AAC sound
    h264_silent,    // MPEG-TS, 4 s, no sound
    h264_g711,      // Matroska, 4 s, with G.711 µ-law sound
    audio_only,     // MPEG-TS, 2 s of AAC
    timestamp_jump, // MPEG-TS, 2 s, then 2 s whose time stamps lie one hour later
    size_change,    // MPEG-TS, 2 s at 640×360, then 2 s at 1280×720
    quadrants,      // MPEG-TS, 60 s, no sound, still: red, green / blue, white quarters
    color,          // MPEG-TS, 60 s, no sound, 640×360 of the one colour color_rgb
};

// The colour of clip::color.
constexpr unsigned color_rgb = 0x30a050;

// The clip's path, made on first use (a failure ends the test with the ffmpeg
// message); an empty text when it could not be made.
QString path(clip which);
// Its file name inside the media folder.
QString file_name(clip which);
// The folder holding the clips.
QString folder();

} // namespace testmedia
