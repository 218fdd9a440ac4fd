#pragma once

#include <string>
#include <vector>

// Writes what the plug-in window's back buffer holds as an RGB PNG at
// 'path'. The window hands out its back buffer (WM_D3D_GET_SURFACE); after a
// flip that surface holds the frame that was on screen until the flip, so
// called right after render call n + 1 returns it yields frame n exactly,
// in the frame's own coordinates. Runs on the window's thread. False with
// one line in 'error' when there is no window, no surface, a lock failure,
// a pixel format it cannot read or a file it cannot write.
bool CapturePresentedFrame(const std::string& path, int* width, int* height, int* bits,
                           std::string* error);

// The same frame as rows of RGB bytes, top row first.
bool ReadPresentedFrame(std::vector<unsigned char>* rgb, int* width, int* height, int* bits,
                        std::string* error);
