// When FFmpeg's libraries are there to call. The tests link them, so they are there
// from the start; the application module loads them at their first use, after the
// login window shows, and the steps that set FFmpeg up (its log route) wait for that.
#pragma once

#include <functional>

namespace utils::ffmpeg_loading {

// Called once, before any step is asked for, by a program that loads FFmpeg at its
// first use: from then on when_loaded holds its steps until loaded() runs.
void load_on_first_use();
// Runs `step` now if FFmpeg is there, else once it has been loaded (on the thread
// that loads it, before that thread's first FFmpeg call goes on).
void when_loaded(std::function<void()> step);
// Called by the loader once every FFmpeg function can be called: runs the held steps.
void loaded();

} // namespace utils::ffmpeg_loading
