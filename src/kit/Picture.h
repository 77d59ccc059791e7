// The program's pictures, from its resources.
#pragma once

#include <QImage>
#include <QPixmap>

// A PNG picture of the resources, in its own pixel format. The form file
// loads its pictures through this function (its pixmapfunction).
QPixmap LoadPicture(const char *resource);

// A PNG file read as such, without asking the image-format plugins.
QImage ReadPng(const QString &file);
