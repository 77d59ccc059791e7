// The program's pictures, from its resources.
#pragma once

#include <QImage>
#include <QPixmap>

// A picture of the resources for the screens' device pixel ratio: at ratio 1
// the PNG picture in its own pixel format, at any other drawn for it. The
// form file loads its pictures through this function (its pixmapfunction).
QPixmap LoadPicture(const char *resource);
// The same for a given ratio.
QPixmap LoadPicture(const QString &resource, qreal ratio);

// A PNG file read as such, without asking the image-format plugins.
QImage ReadPng(const QString &file);
