#include "platform/logcategories.h"

// QtInfoMsg: debug off by default, information and warnings on.
Q_LOGGING_CATEGORY(lcPlatform, "tarvel.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCore, "tarvel.core", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesk, "tarvel.desk", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIo, "tarvel.io", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMotion, "tarvel.motion", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDrive, "tarvel.drive", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLibrary, "tarvel.library", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCues, "tarvel.cues", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLogic, "tarvel.logic", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDashboard, "tarvel.dashboard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShow, "tarvel.show", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLog, "tarvel.log", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLink, "tarvel.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "tarvel.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "tarvel.desktop", QtInfoMsg)
