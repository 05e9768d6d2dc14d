/*
 * Defines a plain empty widget that only passes on its parent.
 */
#include "statusmenu.h"

StatusMenu::StatusMenu(QWidget *parent) : QWidget(parent) {}
