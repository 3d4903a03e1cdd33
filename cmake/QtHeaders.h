// The Qt headers most of the program's own sources include, precompiled once
// for every target built against Qt Widgets and once more, with gtest and
// gmock, for the test executables among them (hlx_precompiled_headers in
// cmake/Halvista.cmake). Each source still includes what it uses: this list
// only saves reading them again and again, so keep it to headers most of
// those sources take anyway.
#pragma once
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QWidget>
