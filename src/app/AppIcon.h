#pragma once

#include <QIcon>

// The program's icon, drawn at the usual sizes: a grid with a magnifying glass.
QIcon makeAppIcon();
