// The same for programs that open windows.
#pragma once

#include "common/TestPch.h"

#include <QAction>
#include <QApplication>
#include <QTreeWidget>
#include <QWidget>
