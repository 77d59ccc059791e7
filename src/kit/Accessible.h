// What assistive technology (a screen reader, through AT-SPI on Linux) learns
// of the kit's own drawn controls, which Qt knows only as bare widgets: a
// label's caption as its name, or the value it shows after the name it is
// given; a button's role where a click on it acts; a link's address.
#pragma once

// Makes the kit's controls known to Qt's accessibility; once per process,
// before the first control is asked about. While no assistive technology
// listens, widgets get an empty placeholder (Accessible.cpp).
void InstallKitAccessibility();

// Whether assistive technology listens: kept from Qt's notices of it (only
// Accessible.cpp writes it), so that asking costs one load, where asking Qt
// is a call through the platform integration: a busy loop's cells ask on
// every change.
extern bool AccessibilityListens;
