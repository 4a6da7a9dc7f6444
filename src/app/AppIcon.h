#pragma once

#include <QIcon>

// The program's icon: a grid with a magnifying glass, from the icon theme when installed, else drawn
// at the usual sizes.
QIcon makeAppIcon();
