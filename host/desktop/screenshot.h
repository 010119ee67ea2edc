// Screenshots of the game's frame: numbered PNG files in the screenshots folder, written on a worker
// thread so a picture never costs the game a frame.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The number after the highest "pelta1-NNNN.png" among the names (1 when there is none).
int NextScreenshotNumber(const std::vector<std::string> &names);
std::string ScreenshotName(int number);

// The folder's file names, for NextScreenshotNumber.
std::vector<std::string> FolderEntries(const std::string &dir);

// Writes RGB pixels (top row first) as a PNG, through a temporary file; false when it cannot.
bool WriteRgbPng(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);
