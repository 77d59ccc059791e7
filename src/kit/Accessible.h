// What assistive technology (a screen reader, through AT-SPI on Linux) learns
// of the kit's own drawn controls, which Qt knows only as bare widgets: a
// label's caption as its name, or the value it shows after the name it is
// given; a button's role where a click on it acts; a link's address.
#pragma once

// Makes the kit's controls known to Qt's accessibility; once per process,
// before the first control is asked about.
void InstallKitAccessibility();
